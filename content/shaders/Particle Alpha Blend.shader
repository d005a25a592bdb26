// Alpha-blended particles: the particle texture times the tint (doubled, so the default grey tint
// leaves it as it is) and the vertex colour, blended over the screen by its alpha.
Shader "Particles/Alpha Blended" {
Properties {
	_TintColor ("Tint Color", Color) = (0.5,0.5,0.5,0.5)
	_MainTex ("Particle Texture", 2D) = "white" {}
}
Category {
	Tags { "Queue"="Transparent" "IgnoreProjector"="True" "RenderType"="Transparent" }
	Blend SrcAlpha OneMinusSrcAlpha
	AlphaTest Greater .01
	ColorMask RGB
	Cull Off Lighting Off ZWrite Off Fog { Color (0,0,0,0) }
	BindChannels { Bind "Color", color Bind "Vertex", vertex Bind "TexCoord", texcoord }
	SubShader {
		Pass {
			SetTexture [_MainTex] { constantColor [_TintColor] combine constant * primary }
			SetTexture [_MainTex] { combine texture * previous DOUBLE }
		}
	}
}
}
