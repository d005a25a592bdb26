Shader "Seed/FixedFunction" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB)", 2D) = "white" { TexGen CubeReflect }
	_Cutoff ("Alpha cutoff", Range(0,1)) = 0.5
}
Category {
	Tags { "Queue"="Transparent" "IgnoreProjector"="True" }
	Blend SrcAlpha OneMinusSrcAlpha
	SubShader {
		LOD 100
		Pass {
			Name "BASE"
			Tags { "LightMode" = "Vertex" }
			Material { Diffuse [_Color] Ambient [_Color] Shininess 0.5 }
			Lighting On SeparateSpecular On
			ColorMaterial AmbientAndDiffuse
			Fog { Mode Off Color (0,0,0,0) Range 1, 2 }
			AlphaTest Greater [_Cutoff] ZTest LEqual ZWrite Off Cull Back ColorMask RGB Offset -1, -1
			BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord0 Bind "color", color }
			SetTexture [_MainTex] { constantColor [_Color] combine texture * primary double, texture * constant }
			SetTexture [_MainTex] { combine previous lerp(texture) constant, one - texture alpha Matrix [_M] }
		}
		UsePass "Other/Shader/SHADOWCASTER"
		GrabPass { Name "GRAB" Tags { "LightMode" = "Always" } "_Grab" }
	}
}
/* nested /* comment */ */
#line 40
Dependency "Base" = "Diffuse"
Fallback "VertexLit", 1
}
