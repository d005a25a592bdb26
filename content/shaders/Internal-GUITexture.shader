// GUI textures: the texture times the vertex colour doubled, blended over the screen.
Shader "Hidden/Internal-GUITexture" {
Properties {
	_MainTex ("Texture", any) = "" {}
}
SubShader {
	Tags { "ForceSupported" = "True" }
	Lighting Off
	Blend SrcAlpha OneMinusSrcAlpha
	Cull Off ZWrite Off Fog { Mode Off } ZTest Always
	BindChannels { Bind "vertex", vertex Bind "color", color Bind "TexCoord", texcoord }
	Pass {
		SetTexture [_MainTex] { combine primary * texture DOUBLE, primary * texture DOUBLE }
	}
}
Fallback Off
}
